// Entry point of the layer checks (src/CMakeLists.txt): the layer's
// objects are linked in whole, nothing runs.
int main() { return 0; }
