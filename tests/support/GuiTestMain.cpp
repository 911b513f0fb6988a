#include "ProcessFolders.h"

#include <QApplication>

#include <gtest/gtest.h>

// Window tests drive the real widgets on Qt's offscreen platform.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const TProcessFolders folders;
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(logos);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
