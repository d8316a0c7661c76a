// Integer expression evaluators of protocol descriptions ("calc", "condition",
// "calc_count", "step", switch cases): infix with C-like precedence levels,
// in 32-bit (ExpressionEvaluator), 64-bit (ExpressionEvaluator64, loops only)
// and single-precision ("calc" with calctype float) forms. Never fails: a
// malformed expression gives some number. Arithmetic wraps around as two's
// complement (computed in unsigned types, so INT_MIN / -1 gives INT_MIN).
#pragma once

#include <cstdint>
#include <string>

namespace psdk {

class ExpressionEvaluator {
public:
    std::int32_t Evaluate(const std::wstring &text) const;
};

class ExpressionEvaluator64 {
public:
    std::int64_t Evaluate(const std::wstring &text) const;
};

// Same tokens and levels with single-precision values; operators other than
// + - * / act on both operands cut to 32-bit integers.
class ExpressionEvaluatorFloat {
public:
    float Evaluate(const std::wstring &text) const;
};

// Level of an operator text (lower binds tighter), 255 for any other text.
int OperatorLevel(const std::wstring &op);

} // namespace psdk
