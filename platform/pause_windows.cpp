#include "pause.h"

#include <cstdlib>

#include "output.h"

void pause_handoff() {
    flush_output();
    std::system("pause");
}
