/* A small shared library standing in for the terminal native library in tests. */
int zarn_test_jline_answer(void) { return 42; }
