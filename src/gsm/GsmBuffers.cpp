/*
 * Provides the storage for the block buffers that other units fill in place.
 */
#include "GsmBuffers.h"

uint8_t GsmTxBuffer[GsmTxBufferSize] = {};
uint8_t GsmTxLength = 0;
uint8_t SmsTxBuffer[SmsTxBufferSize] = {};
uint8_t GprsTxBuffer[GprsTxBufferSize] = {};
