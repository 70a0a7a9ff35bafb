// The game's entry point: the import table first, then the game itself.
#include "game/game_main.h"
#include "program/program_imports.h"

int main(int argc, char** argv)
{
    program_fill_imports();
    return main_run(argc, argv);
}
