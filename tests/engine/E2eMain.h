#pragma once

// Whether every scenario of a run gets a process of its own (see E2eMain.cpp).
bool ScenariosNeedOwnProcess();
