# The screen capture plug-in: its capture code as a library (which the tests link too), then the
# bundle with its entry points and the chooser windows of the host's Qt application. It compiles in
# the companion screen sender's sound capture.
set(GRABBET_DIR ${CMAKE_CURRENT_SOURCE_DIR}/sources/Grabbet)
set(GRABBET_PELLOW_DIR ${CMAKE_SOURCE_DIR}/gomber/pellow/src)
pkg_check_modules(GRABBET_ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(GRABBET_X11 REQUIRED IMPORTED_TARGET x11 xrandr)
pkg_check_modules(GRABBET_SWR REQUIRED IMPORTED_TARGET libswresample libavutil)
add_library(grabbet_core STATIC
            ${GRABBET_DIR}/GrabbetUtil.cpp ${GRABBET_DIR}/GrabbetWindowManager.cpp ${GRABBET_DIR}/GrabbetSource.cpp
            ${GRABBET_DIR}/GrabbetManager.cpp ${GRABBET_DIR}/SystemAudioDriver.cpp ${GRABBET_DIR}/CSDKAudioConverter.cpp
            ${GRABBET_PELLOW_DIR}/gnAudio.cpp ${GRABBET_PELLOW_DIR}/gnAudio_alsa.cpp
            ${GRABBET_PELLOW_DIR}/gnSpeakerCapture.cpp ${GRABBET_PELLOW_DIR}/gnCircularBuffer.cpp)
# Surfaces come from the media library, whose copy the host shares: the host finds them by id.
target_include_directories(grabbet_core PUBLIC ${GRABBET_DIR} ${GRABBET_PELLOW_DIR} ${CMAKE_SOURCE_DIR}/platform
                           ${CMAKE_SOURCE_DIR}/internal_sdks/Core)
target_link_libraries(grabbet_core PUBLIC sourcesdk_common platform_screen vesk Kivcore PkgConfig::GRABBET_ALSA
                      PRIVATE PkgConfig::GRABBET_SWR)
set_target_properties(grabbet_core PROPERTIES CXX_VISIBILITY_PRESET hidden UNITY_BUILD OFF
                      POSITION_INDEPENDENT_CODE ON)
if(HALVANE_ASAN)
  # The parameter records the host hands in are of its own classes, whose type information the
  # host does not export: the sanitizer's dynamic type checks would leave the bundle unloadable.
  target_compile_options(grabbet_core PRIVATE -fno-sanitize=vptr)
endif()

add_library(Grabbet MODULE ${GRABBET_DIR}/GrabbetPlugin.cpp ${GRABBET_DIR}/GrabbetWindows.cpp
                           ${GRABBET_PELLOW_DIR}/gnRegionSelectorGeometry.cpp
                           ${GRABBET_PELLOW_DIR}/gnRegionSelectorView.cpp ${SOURCESDK_COMMON_ENTRY_POINTS})
target_link_libraries(Grabbet PRIVATE grabbet_core Qt6::Widgets)
set_target_properties(Grabbet PROPERTIES PREFIX "" SUFFIX ".so" CXX_VISIBILITY_PRESET hidden UNITY_BUILD OFF
                      LIBRARY_OUTPUT_DIRECTORY ${SOURCESDK_PLUGIN_DIR}/Grabbet/Grabbet.bundle/Contents/Linux)
target_link_options(Grabbet PRIVATE ${HALVANE_NO_UNDEFINED} -Wl,--exclude-libs,ALL)
# Copied when configuring, and again whenever it changes: a new description
# without a new library still reaches the plug-in folder.
configure_file(${GRABBET_DIR}/device_description.xml ${SOURCESDK_PLUGIN_DIR}/Grabbet/device_description.xml
               COPYONLY)

if(TARGET sourcesdk_tests)
  add_dependencies(sourcesdk_tests Grabbet)
  target_link_libraries(sourcesdk_tests PRIVATE grabbet_core PkgConfig::GRABBET_X11)
  target_include_directories(sourcesdk_tests PRIVATE ${CMAKE_SOURCE_DIR}/gomber/pellow/test)
endif()
if(TARGET sourcesdk_Grabbet_bench)
  target_link_libraries(sourcesdk_Grabbet_bench PRIVATE grabbet_core PkgConfig::GRABBET_X11)
  target_include_directories(sourcesdk_Grabbet_bench PRIVATE ${CMAKE_SOURCE_DIR}/gomber/pellow/test)
endif()
