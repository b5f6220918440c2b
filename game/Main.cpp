// Program entry of the game. The application object does the work.
#include "core/WinGameApp.h"

int main(int argc, char** argv)
{
    return WinMain(argc, argv);
}
