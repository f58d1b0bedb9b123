# tez.exe's size, imports and start-up: tests/windows/exe_budget.py on the
# release exe and the map its link writes.
find_program(TEZ_OBJDUMP NAMES x86_64-w64-mingw32-objdump REQUIRED)
add_test(NAME windows.exe_budget
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/exe_budget.py $<TARGET_FILE:tez> ${PROJECT_BINARY_DIR}/tez.map ${TEZ_OBJDUMP})
