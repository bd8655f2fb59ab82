// PLACEHOLDER: a test tool that makes one typed host call and prints what came back.
int main() { return 1; }
