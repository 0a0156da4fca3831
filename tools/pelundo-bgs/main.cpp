// pelundo-bgs: builds the background of a series of frames from the command line.
#include "BgsRun.h"
#include "ClusterComm.h"
#include "Math2dModules.h"
#include "RastModules.h"
#include "UtilityModules.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // Started by mpirun or srun: one process of a job; started alone: the program as ever.
    TClusterComm comm;
    QCoreApplication app(argc, argv);
    InitializeUtilityModules();
    InitializeMath2dModules();
    InitializeRastModules();
    const int status = RunBgs(QCoreApplication::arguments().mid(1), stdout, stderr, &comm);
    FinalizeRastModules();
    FinalizeMath2dModules();
    FinalizeUtilityModules();
    return status;
}
