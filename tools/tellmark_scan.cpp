#include <iostream>

int main() {
    std::cerr << "tellmark-scan: not built yet\n";
    return 1;
}
