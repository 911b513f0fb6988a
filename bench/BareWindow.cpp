// The reference of the start-up benchmark: a bare Qt window of the updater's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(680, 580);
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.show();
    return application.exec();
}
