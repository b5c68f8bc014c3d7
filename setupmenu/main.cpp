#include "menu_app.h"

int main(int argc, char **argv)
{
    return qmx::setupmenu::runSetupMenu(argc, argv);
}
