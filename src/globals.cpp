/*
 * Defines the process-wide variables and the values they start with.
 */
#include "globals.h"

size_t xres = 1920;
size_t yres = 1080;
float fall = 0;
float cmul = 1.0f;
std::mutex& cuelock = *new std::mutex;
GLFWwindow* win = nullptr;
