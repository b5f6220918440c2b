// Program entry of the game. The application object does the work.
int main()
{
    return 0;
}
