#include <gtest/gtest.h>

#include <QCoreApplication>

// The receive events and the status receiver need the main thread's event loop.
int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
