#include "tool_app.h"

int main(int argc, char **argv)
{
    return qmx::runTool(argc, argv);
}
