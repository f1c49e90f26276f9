#include "AppDelegate.h"

int main(int argc, char** argv) {
    return HelvoryApplicationMain(argc, argv);
}
