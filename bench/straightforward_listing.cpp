// The listing done the plain way, a word and a line piece at a time, as the
// yardstick that textdump's block reading is measured against.
#include <cstdio>

int main() {
    std::FILE *input = std::fopen("file-input.txt", "r");
    if (input == nullptr)
        return 1;
    const char ruler[] = "-----------------------------------------------------------------";
    char word[30];
    char line[100];
    std::printf("Lettura del file parola per parola:\n%s\n", ruler);
    while (std::fscanf(input, "%29s", word) == 1)
        std::printf("%s ", word);
    std::printf("\n%s\n\n", ruler);
    std::rewind(input);
    std::printf("Lettura del file riga per riga:\n%s\n", ruler);
    while (std::fgets(line, sizeof line, input) != nullptr)
        std::fputs(line, stdout);
    std::printf("\n%s\n\n", ruler);
    std::fclose(input);
    return 0;
}
