/*
 * Holds the install progress; it stays idle until the progress page writes it.
 */
#include "mainframe/installer_state.h"

std::int32_t g_state = STATE_IDLE;
