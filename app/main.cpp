/*
 * Runs the application on the command line; its result becomes the exit status.
 */
#include "app/application.h"

int main(int argc, char** argv) {
    kestrova::Application application;
    return application.Run(argc, argv);
}
