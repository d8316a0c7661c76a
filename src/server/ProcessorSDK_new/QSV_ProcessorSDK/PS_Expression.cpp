// Expression evaluators: one tokenizer and reducer over three value types.
#include "PS_Expression.h"

#include "PS_Utility.h"

#include <cmath>
#include <deque>
#include <limits>

namespace psdk {

namespace {

// Two-character operators are tried before single ones, so "<=" is not split into "<" and a
// leftover "=". An operator added here also needs a level in OperatorLevel and a branch in the
// Apply functions: without a level it counts as 255, and Reduce stops in front of it.
const wchar_t *const kTwoCharOps[] = {L"!=", L"&&", L"<<", L"<=", L"==", L">=", L">>", L"||"};
const wchar_t *const kOneCharOps[] = {L"%", L"&", L"*", L"+", L"-", L"/", L"<", L">", L"^", L"|"};

enum class Kind { Operator = 0, Number = 1, Paren = 2 };

template <class V> struct Token {
    Kind kind = Kind::Number;
    std::wstring text;
    // Only number tokens carry a meaningful value; operators and parentheses keep V{}.
    V value{};
};

// Reads the next token; false when there is none.
template <class V, class Parse> bool NextToken(const std::wstring &text, std::size_t &pos, Token<V> &token, Parse parse)
{
    const std::size_t begin = pos;
    bool number = false;
    std::size_t i = pos;
    // Cuts the number from begin up to end (exclusive), dropping spaces, so "1 2" is read as 12.
    // The character at end stays unread and starts the next call.
    auto finishNumber = [&](std::size_t end) {
        std::wstring digits;
        for (std::size_t k = begin; k < end; ++k)
            if (text[k] != L' ')
                digits += text[k];
        token.kind = Kind::Number;
        token.text = digits;
        token.value = parse(digits);
        pos = end;
        return true;
    };
    while (i < text.size()) {
        const wchar_t c = text[i];
        // A digit only raises the flag. Since the text is later cut from begin, letters around the
        // digits stay in it: "0x1F" reaches parse whole. Letters with no digit before the next
        // operator are dropped.
        if (c >= L'0' && c <= L'9') {
            number = true;
            ++i;
            continue;
        }
        if (c == L' ') {
            ++i;
            continue;
        }
        const wchar_t *matched = nullptr;
        for (const wchar_t *op : kTwoCharOps)
            if (text.compare(i, 2, op) == 0) {
                matched = op;
                break;
            }
        if (!matched)
            for (const wchar_t *op : kOneCharOps)
                if (text[i] == op[0]) {
                    matched = op;
                    break;
                }
        if (matched) {
            if (number)
                return finishNumber(i);
            token.kind = Kind::Operator;
            token.text = matched;
            token.value = V{};
            pos = i + std::wcslen(matched);
            return true;
        }
        if (c == L'(' || c == L')') {
            if (number)
                return finishNumber(i);
            token.kind = Kind::Paren;
            token.text = std::wstring(1, c);
            token.value = V{};
            pos = i + 1;
            return true;
        }
        ++i; // anything else is skipped (kept in a number's text)
    }
    if (number)
        return finishNumber(i);
    pos = i;
    return false;
}

// Numbers and parentheses get 255, which is never below a limit, so Reduce cannot take one for an
// operator.
template <class V> int Level(const Token<V> &t) { return t.kind == Kind::Operator ? OperatorLevel(t.text) : 255; }

// Folds the leftmost operation again and again while its level is below limit, and leaves at least
// one token. For 2+3*4 it takes 2, + and 3, sees that * (4) binds tighter than + (5), reduces 3*4
// to 12 through the nested call, then adds to get 14.
template <class V, class Apply> void Reduce(std::deque<Token<V>> &group, int limit, Apply apply)
{
    // The group holds tokens right to left: its back is the leftmost token.
    while (group.size() >= 3) {
        Token<V> left = std::move(group.back());
        group.pop_back();
        Token<V> op = std::move(group.back());
        group.pop_back();
        const int level = Level(op);
        // An operator at or above the limit belongs to the caller. Both tokens go back in reverse
        // order of removal, so the group is as it was.
        if (level >= limit) {
            group.push_back(std::move(op));
            group.push_back(std::move(left));
            return;
        }
        Token<V> right = std::move(group.back());
        group.pop_back();
        if (!group.empty()) {
            Token<V> next = std::move(group.back());
            group.pop_back();
            // Strictly less keeps equal levels left-associative: 10-3-2 is folded as 7-2, giving
            // 5.
            if (Level(next) < level) {
                group.push_back(std::move(next));
                group.push_back(std::move(right));
                Reduce(group, level, apply);
                right = std::move(group.back());
                group.pop_back();
            } else {
                group.push_back(std::move(next));
            }
        }
        Token<V> result;
        result.kind = Kind::Number;
        result.value = apply(op.text, left.value, right.value);
        group.push_back(std::move(result));
    }
}

// Replaces the tokens after the last open "(" by their single result and removes that parenthesis.
// With none open it reduces the whole sequence.
template <class V, class Apply> void CloseGroup(std::deque<Token<V>> &seq, Apply apply)
{
    // A lone token is already its own result; this also covers an empty sequence.
    if (seq.size() < 2)
        return;
    std::deque<Token<V>> group;
    while (!seq.empty()) {
        Token<V> t = std::move(seq.back());
        seq.pop_back();
        if (t.kind == Kind::Paren && t.text == L"(")
            break;
        group.push_back(std::move(t));
    }
    if (group.empty())
        return;
    // A leading operator gets a 0 as its left operand, which is how signs work: "-5" becomes 0-5,
    // and "(-2*3)" becomes 0-2*3, or -6.
    if (group.back().kind == Kind::Operator) {
        Token<V> zero;
        zero.kind = Kind::Number;
        zero.text = L"0";
        group.push_back(std::move(zero));
    }
    Reduce(group, 255, apply);
    seq.push_back(std::move(group.back()));
}

// A ")" is never stored: it collapses the sequence at once, so inner groups are plain numbers by
// the time an outer one is reduced. The last CloseGroup handles what remains, and empty text gives
// V{}.
template <class V, class Parse, class Apply> V Run(const std::wstring &text, Parse parse, Apply apply)
{
    std::deque<Token<V>> seq;
    std::size_t pos = 0;
    Token<V> token;
    while (NextToken<V>(text, pos, token, parse)) {
        if (token.kind == Kind::Paren && token.text == L")")
            CloseGroup(seq, apply);
        else
            seq.push_back(token);
    }
    CloseGroup(seq, apply);
    return seq.empty() ? V{} : seq.back().value;
}

// 32-bit signed arithmetic, computed unsigned so overflow wraps.
std::int32_t Apply32(const std::wstring &op, std::int32_t l, std::int32_t r)
{
    const std::uint32_t ul = static_cast<std::uint32_t>(l), ur = static_cast<std::uint32_t>(r);
    auto s = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    if (op == L"+")
        return s(ul + ur);
    if (op == L"-")
        return s(ul - ur);
    if (op == L"*")
        return s(ul * ur);
    if (op == L"/") {
        // A zero divisor yields the left operand, here and for %: 7/0 and 7%0 are both 7.
        if (r == 0)
            return l;
        if (l == std::numeric_limits<std::int32_t>::min() && r == -1)
            return l; // wraps around
        return l / r;
    }
    if (op == L"%") {
        if (r == 0)
            return l;
        // The remainder by -1 is 0 for every operand; computing it for the minimum value would be
        // undefined behaviour in C++.
        if (r == -1)
            return 0;
        return l % r;
    }
    if (op == L"^")
        return s(ul ^ ur);
    if (op == L"&")
        return s(ul & ur);
    if (op == L"|")
        return s(ul | ur);
    // The count is masked to 0..31, because a shift by 32 or more is undefined; 1<<33 gives 2.
    if (op == L"<<")
        return s(ul << (ur & 31));
    if (op == L">>")
        return l >> (ur & 31);
    if (op == L"<")
        return l < r;
    if (op == L"<=")
        return l <= r;
    if (op == L">")
        return l > r;
    if (op == L">=")
        return l >= r;
    if (op == L"==")
        return l == r;
    if (op == L"!=")
        return l != r;
    // Both operands were reduced before this call, so there is no short-circuit evaluation.
    if (op == L"&&")
        return l != 0 && r != 0;
    if (op == L"||")
        return l != 0 || r != 0;
    return l;
}

// Keeps the low 32 bits and reads them as signed: 4294967295 becomes -1 and 4294967297 becomes 1.
std::int32_t Low32(std::int64_t v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

std::int64_t Apply64(const std::wstring &op, std::int64_t l, std::int64_t r)
{
    const std::uint64_t ul = static_cast<std::uint64_t>(l), ur = static_cast<std::uint64_t>(r);
    if (op == L"+")
        return static_cast<std::int64_t>(ul + ur);
    if (op == L"-")
        return static_cast<std::int64_t>(ul - ur);
    if (op == L"*")
        return static_cast<std::int64_t>(ul * ur);
    // Unlike in Apply32 the quotient is unsigned, so -1/2 gives 9223372036854775807.
    if (op == L"/")
        return ur == 0 ? l : static_cast<std::int64_t>(ul / ur);
    // The rest acts on the low 32 bits as signed values, widened with the sign.
    return Apply32(op, Low32(l), Low32(r));
}

// Truncates toward zero and clamps at both ends, since casting NaN or an out-of-range float to an
// integer is undefined. The upper bound is 2^31 because a float cannot hold 2147483647 exactly.
std::int32_t CutToInt32(float v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

float ApplyFloat(const std::wstring &op, float l, float r)
{
    if (op == L"+")
        return l + r;
    if (op == L"-")
        return l - r;
    if (op == L"*")
        return l * r;
    if (op == L"/")
        return r == 0.0f ? l : l / r;
    const std::int32_t cr = CutToInt32(r);
    // Handled here so that the left operand comes back with its fraction: 5.5 % 0.3 gives 5.5,
    // whereas Apply32 would return the cut 5.
    if (op == L"%" && cr == 0)
        return l;
    return static_cast<float>(Apply32(op, CutToInt32(l), cr));
}

} // namespace

int OperatorLevel(const std::wstring &op)
{
    // The result 255 for unknown text is also the limit CloseGroup passes to Reduce, so real
    // levels must stay below it.
    static const std::pair<const wchar_t *, int> table[] = {
        {L"*", 4}, {L"/", 4},  {L"%", 4},  {L"+", 5},  {L"-", 5}, {L"<<", 6}, {L">>", 6}, {L"<", 7},   {L"<=", 7},
        {L">", 7}, {L">=", 7}, {L"==", 8}, {L"!=", 8}, {L"&", 9}, {L"^", 10}, {L"|", 11}, {L"&&", 12}, {L"||", 13},
    };
    for (const auto &[text, level] : table)
        if (op == text)
            return level;
    return 255;
}

std::int32_t ExpressionEvaluator::Evaluate(const std::wstring &text) const
{
    return Run<std::int32_t>(
        text, [](const std::wstring &t) { return ParseNumberText(t); }, Apply32);
}

std::int64_t ExpressionEvaluator64::Evaluate(const std::wstring &text) const
{
    return Run<std::int64_t>(
        text, [](const std::wstring &t) { return ParseNumber64(t); }, Apply64);
}

float ExpressionEvaluatorFloat::Evaluate(const std::wstring &text) const
{
    // Number texts are parsed as 64-bit integers first; a float has 24 significant bits, so
    // 16777217 is rounded to 16777216.
    return Run<float>(
        text, [](const std::wstring &t) { return static_cast<float>(ParseNumber64(t)); }, ApplyFloat);
}

} // namespace psdk
