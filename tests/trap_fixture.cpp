// A WebAssembly program that crashes at once, as a program that reaches
// unreachable code does: what the WASI runner must not take for a failed
// write.

int main() { __builtin_trap(); }
