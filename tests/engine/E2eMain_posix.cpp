/*
 * Answers no: scenarios here need no process of their own.
 */
#include "E2eMain.h"

bool ScenariosNeedOwnProcess() { return false; }
