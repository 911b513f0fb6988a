#include "ProcessFolders.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Tests run with a real application object, so event pumping and Qt's file and locale code work
// as in the program.
int main(int argc, char** argv)
{
    const TProcessFolders folders;
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
