# The fuzz targets' bodies, shared by the libFuzzer programs and the test that replays kept inputs.
if(NOT TARGET sleevit_fuzz_entries)
  file(GLOB fuzz_entry_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/entries/*.cpp)
  add_library(sleevit_fuzz_entries STATIC ${fuzz_entry_sources})
  target_include_directories(sleevit_fuzz_entries PUBLIC ${PROJECT_SOURCE_DIR}/fuzz)
  target_link_libraries(sleevit_fuzz_entries PUBLIC sleevit_core)
endif()
