// The floor of a whole-process timing: a C++ program that prints one line, built and linked as
// keydec is (the C++ library, dynamically).
#include <iostream>

int main() { std::cout << "keydec\n"; }
