#pragma once
// Placeholder: the environment detection unit is being written.
void InitEnvironment();
