// Does nothing: its start is what bench/classes times, linked with and
// without the libraries of the classes' store.
int main() { return 0; }
