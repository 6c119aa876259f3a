// A program of one floor of the host and the floors it links: it runs
// nothing; that it links is the check (tests/build_checks/CMakeLists.txt).
int main() { return 0; }
