#include "cli_app.h"

int main(int argc, char **argv)
{
    return qmx::cli::runCli(argc, argv);
}
