#pragma once

#include "app/AppError.h"

// An error of a report template or of one of its expressions. It is an AppError, so a print
// that fails on it reaches the application's error hook with a text that says what is wrong.
class ReportError : public AppError
{
public:
    using AppError::AppError;
};
