// A program that does nothing, linked with the C++ library as the simulator
// is: the least time any such process takes to start and end.
int main() { return 0; }
