#include "environment.h"
void InitEnvironment() {}
