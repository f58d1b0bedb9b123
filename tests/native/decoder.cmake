# The Layer III decoder's own tests: its stages and tables, and the
# conformance streams decoded with the engine's own feeding of the window.
foreach(t mp3_vectors_test mp3_tables_test mp3_stages_test mp3_frame_test mp3_instances_test)
  add_executable(${t} ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp)
  target_link_libraries(${t} PRIVATE tez_mp3 tez_engine tez_no_device GTest::gtest_main)
  target_compile_definitions(${t} PRIVATE TEZ_SHARED_DIR="${TEZ_SHARED_DIR}")
  gtest_discover_tests(${t} PROPERTIES TIMEOUT 120)
endforeach()
