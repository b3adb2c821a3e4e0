// A tiny program whose only purpose is to carry a version block for the tests to read.
int main()
{
    return 0;
}
