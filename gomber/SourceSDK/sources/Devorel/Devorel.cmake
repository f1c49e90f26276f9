# The capture-device plug-in: its device list, devices and delegates, then the bundle around them.
file(GLOB DEVOREL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER DEVOREL_SOURCES EXCLUDE REGEX "/DevorelPlugin\\.cpp$")
add_library(devorel_core STATIC ${DEVOREL_SOURCES})
target_include_directories(devorel_core PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/platform)
# Surfaces come from the core library the host has loaded, so that the host finds them by id.
target_link_libraries(devorel_core PUBLIC sourcesdk_common platform_capture vesk Kivcore)
# FireWire AV/C devices are listed and asked through libraw1394 and libavc1394.
pkg_check_modules(DEVOREL_AVC REQUIRED IMPORTED_TARGET libavc1394 libraw1394)
target_link_libraries(devorel_core PRIVATE PkgConfig::DEVOREL_AVC)
set_target_properties(devorel_core PROPERTIES CXX_VISIBILITY_PRESET hidden UNITY_BUILD OFF)

add_library(Devorel MODULE ${CMAKE_CURRENT_LIST_DIR}/DevorelPlugin.cpp ${SOURCESDK_COMMON_ENTRY_POINTS})
target_link_libraries(Devorel PRIVATE devorel_core)
set_target_properties(Devorel PROPERTIES PREFIX "" SUFFIX ".so" CXX_VISIBILITY_PRESET hidden UNITY_BUILD OFF
                      LIBRARY_OUTPUT_DIRECTORY ${SOURCESDK_PLUGIN_DIR}/Devorel/Devorel.bundle/Contents/Linux)
# Device notifications posted to the main loop may still be waiting when the host unloads the
# plug-in: its code stays mapped (nodelete) so that they run harmlessly.
target_link_options(Devorel PRIVATE ${HALVANE_NO_UNDEFINED} -Wl,--exclude-libs,ALL -Wl,-z,nodelete)
add_custom_command(TARGET Devorel POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_LIST_DIR}/device_description.xml
                           ${SOURCESDK_PLUGIN_DIR}/Devorel/device_description.xml)

if(TARGET sourcesdk_tests)
  add_dependencies(sourcesdk_tests Devorel)
  target_link_libraries(sourcesdk_tests PRIVATE devorel_core platform_capture)
endif()
if(TARGET sourcesdk_CaptureConvert_bench)
  target_link_libraries(sourcesdk_CaptureConvert_bench PRIVATE platform_capture)
endif()

# The phone-camera devices and player, then the bundle around them.
file(GLOB HALVANECAM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../Halvane_Cam/*.cpp)
list(FILTER HALVANECAM_SOURCES EXCLUDE REGEX "/HalvaneCamPlugin\\.cpp$")
add_library(halvanecam_core STATIC ${HALVANECAM_SOURCES})
target_include_directories(halvanecam_core PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../Halvane_Cam)
target_link_libraries(halvanecam_core PUBLIC netwell_core sourcesdk_common reelcrank vesk)
set_target_properties(halvanecam_core PROPERTIES CXX_VISIBILITY_PRESET hidden UNITY_BUILD OFF)
add_library(Halvane_Cam MODULE ${CMAKE_CURRENT_LIST_DIR}/../Halvane_Cam/HalvaneCamPlugin.cpp
                               ${SOURCESDK_COMMON_ENTRY_POINTS})
target_link_libraries(Halvane_Cam PRIVATE halvanecam_core)
set_target_properties(Halvane_Cam PROPERTIES PREFIX "" SUFFIX ".so" CXX_VISIBILITY_PRESET hidden UNITY_BUILD OFF
                      LIBRARY_OUTPUT_DIRECTORY ${SOURCESDK_PLUGIN_DIR}/Halvane_Cam/Halvane_Cam.bundle/Contents/Linux)
target_link_options(Halvane_Cam PRIVATE ${HALVANE_NO_UNDEFINED} -Wl,--exclude-libs,ALL)
add_custom_command(TARGET Halvane_Cam POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different
                           ${CMAKE_CURRENT_LIST_DIR}/../Halvane_Cam/device_description.xml
                           ${SOURCESDK_PLUGIN_DIR}/Halvane_Cam/device_description.xml)
if(TARGET sourcesdk_tests)
  target_link_libraries(sourcesdk_tests PRIVATE halvanecam_core)
  add_dependencies(sourcesdk_tests Halvane_Cam)
endif()
