/*
 * Severities in ascending order; GaiaLogger compares their integer values with its threshold.
 */
#pragma once

enum class GaiaLoggerLevel : int { low = 0, medium = 1, high = 2 };
