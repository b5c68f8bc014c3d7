#include "sim_main.h"

int main(int argc, char **argv)
{
    return qmx::sim::runSimulator(argc, argv);
}
