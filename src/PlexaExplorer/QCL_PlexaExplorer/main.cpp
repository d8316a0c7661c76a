// PlexaExplorer: the operator's desktop client of the display-wall system.
#include "Wiring.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return explorer::RunPlexaExplorer(QApplication::arguments());
}
