// Program entry of the game. The application object does the work.
#include "world/WinGameApp.h"

int main(int argc, char** argv)
{
    return WinMain(argc, argv);
}
