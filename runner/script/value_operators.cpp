/*
 * Carries out +, -, * and / on script values. Compound does the work, changing its left operand in
 * place and choosing the arithmetic by that operand's kind first. The in-place operators hand it
 * their own value; the two-value forms run it on a counted copy held by WorkingCopy, and a plain
 * number on the left becomes a fresh value. Adding a plain number on the right goes through
 * AddTyped instead. A result can hold a reference of its own, which the receiver must release.
 */
#include "runner/script/value_operators.h"

#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/text_builder.h"
#include "runner/script/value_convert.h"
#include "runner/script/vm_error.h"

namespace {

// The enumerators index kOpTexts, so both lists must keep the same order.
enum class Op { Add, Sub, Mul, Div };

constexpr const char* kOpTexts[] = {"+=", "-=", "*=", "/="};

// Numbers skip the conversion call. For other kinds it may report an error or, for an empty array,
// add element 0 although r is const.
double Real(const RValue& r) { return RValue_Kind(r) == KIND_NUMBER ? r.val : RValue_ToReal(&r); }

// Wrapping integer arithmetic, done unsigned so that overflow is defined.
int32_t Wrap32(Op op, int32_t a, int32_t b)
{
    // 2147483647 + 1 wraps to INT32_MIN.
    auto ua = static_cast<uint32_t>(a);
    auto ub = static_cast<uint32_t>(b);
    switch (op) {
    case Op::Add: return static_cast<int32_t>(ua + ub);
    case Op::Sub: return static_cast<int32_t>(ua - ub);
    case Op::Mul: return static_cast<int32_t>(ua * ub);
    // The quotient of INT32_MIN and -1 does not fit and would overflow, so the wrapped result is
    // written out. A zero divisor must already have been refused by DivideByZero.
    case Op::Div: return (a == INT32_MIN && b == -1) ? INT32_MIN : a / b;
    }
    return 0;
}

int64_t Wrap64(Op op, int64_t a, int64_t b)
{
    auto ua = static_cast<uint64_t>(a);
    auto ub = static_cast<uint64_t>(b);
    switch (op) {
    case Op::Add: return static_cast<int64_t>(ua + ub);
    case Op::Sub: return static_cast<int64_t>(ua - ub);
    case Op::Mul: return static_cast<int64_t>(ua * ub);
    case Op::Div: return (a == INT64_MIN && b == -1) ? INT64_MIN : a / b;
    }
    return 0;
}

double Apply(Op op, double a, double b)
{
    switch (op) {
    case Op::Add: return a + b;
    case Op::Sub: return a - b;
    case Op::Mul: return a * b;
    // Real division has no zero check: 1.0 / 0.0 gives infinity without a report, unlike the
    // integer paths.
    case Op::Div: return a / b;
    }
    return 0.0;
}

// The machine would trap; the script gets the interpreter's report instead
// and the left value stays as it was.
bool DivideByZero(Op op, int64_t divisor)
{
    if (op != Op::Div || divisor != 0) return false;
    VM_RuntimeError("DoDiv :: Divide by zero");
    return true;
}

// Replaces the whole kind word, so any list or map mark in the upper bits is dropped with the old
// kind.
void SetKind(RValue& v, uint32_t kind) { v.kind = kind; }

void Compound(Op op, RValue& l, const RValue& r)
{
    switch (RValue_Kind(l)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // The left kind stays and the right side is converted, text included: 1 += "2.5" gives
        // 3.5.
        l.val = Apply(op, l.val, Real(r));
        return;
    case KIND_STRING:
        if (op == Op::Add && RValue_Kind(r) == KIND_STRING) {
            // The joined text is finished before l is overwritten, since in s += s both operands
            // are the same value. It is freed only after RValue_SetString has read it.
            char* joined = VM_StrConcat(RValue_GetString(&l), RValue_GetString(&r));
            RValue_SetString(&l, joined);
            Code_Free(joined);
            return;
        }
        break;
    case KIND_INT32: {
        if (op == Op::Add || op == Op::Sub) {
            // Adding and subtracting keep the int32 kind whatever the right side is: 7 += 2.9
            // truncates the 2.9 and gives 9. An int64 on the right contributes its low 32 bits.
            l.v32 = Wrap32(op, l.v32, RValue_ToInt32(&r));
            return;
        }
        if (RValue_Kind(r) == KIND_INT32) {
            if (DivideByZero(op, r.v32)) return;
            // Integer division truncates toward zero, so 7 /= 2 gives 3.
            l.v32 = Wrap32(op, l.v32, r.v32);
            return;
        }
        if (RValue_Kind(r) == KIND_INT64) {
            if (DivideByZero(op, r.v64)) return;
            // The left side is widened first and the value becomes an int64, so the product is not
            // cut to 32 bits.
            l.v64 = Wrap64(op, l.v32, r.v64);
            SetKind(l, KIND_INT64);
            return;
        }
        // Multiplying or dividing by a right side that is not an integer kind turns the left value
        // into a number: 7 *= 2.5 gives 17.5.
        double result = Apply(op, static_cast<double>(l.v32), Real(r));
        l.val = result;
        SetKind(l, KIND_NUMBER);
        return;
    }
    case KIND_INT64: {
        if (op == Op::Add || op == Op::Sub) {
            l.v64 = Wrap64(op, l.v64, RValue_ToInt64(&r));
            return;
        }
        if (RValue_Kind(r) == KIND_INT64 || RValue_Kind(r) == KIND_INT32) {
            // An int32 divisor or factor is widened, so both integer kinds share one path and the
            // result stays int64.
            int64_t divisor = RValue_Kind(r) == KIND_INT64 ? r.v64 : r.v32;
            if (DivideByZero(op, divisor)) return;
            l.v64 = Wrap64(op, l.v64, divisor);
            return;
        }
        // The left operand is rounded to a double, exact for magnitudes up to 2^53.
        double result = Apply(op, static_cast<double>(l.v64), Real(r));
        l.val = result;
        SetKind(l, KIND_NUMBER);
        return;
    }
    default:
        break;
    }
    // Reached by a string left operand in every case but string += string, and by left kinds with
    // no arithmetic. l has not been changed by then.
    RValue_TypeError(kOpTexts[static_cast<int>(op)], &l, &r);
}

// The copy of the left operand that a two-operand form works on and returns.
RValue LeftCopy(const RValue& lhs)
{
    // RValue_Copy leaves the payload alone for kinds that carry none, so starting from zero keeps
    // indeterminate bytes out of the copy.
    RValue copy = RValue_MakeKind(KIND_UNDEFINED);
    RValue_Copy(&copy, &lhs);
    return copy;
}

// The copy leaves this frame bitwise: it must not stay an array's owner under
// an address that is about to be reused.
RValue Handback(RValue& result)
{
    if (RValue_Kind(result) == KIND_ARRAY && result.pRefArray && result.pRefArray->m_owner == &result) {
        // With the owner cleared, the next RValue_Copy of this array makes its destination the
        // owner.
        result.pRefArray->m_owner = nullptr;
    }
    return result;
}

// Releases the working copy when the operation unwinds with an error.
struct WorkingCopy {
    RValue value;
    bool handedBack = false;
    explicit WorkingCopy(const RValue& lhs) : value(LeftCopy(lhs)) {}
    ~WorkingCopy()
    {
        if (!handedBack) RValue_Release(&value);
    }
    RValue Result()
    {
        // From here the reference belongs to the receiver, and the destructor must not release it
        // as well.
        handedBack = true;
        return Handback(value);
    }
    // A bitwise duplicate would release one reference twice.
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;
};

RValue Binary(Op op, const RValue& lhs, const RValue& rhs)
{
    WorkingCopy work(lhs);
    Compound(op, work.value, rhs);
    return work.Result();
}

// The left-number forms: the int or double is the left operand.
RValue NumberLeft(Op op, double x, const RValue& rhs)
{
    // The left operand is a number, so the arithmetic is done in doubles: 7.0 / an int32 2 gives
    // 3.5, where an int32 7 on the left gives 3.
    RValue l = RValue_MakeReal(x);
    Compound(op, l, rhs);
    return l;
}

// Takes the addend in both forms and uses the one that suits the left kind. Kinds without a case
// come back as a plain copy of lhs.
RValue AddTyped(const RValue& lhs, int64_t asInteger, double asReal)
{
    WorkingCopy work(lhs);
    RValue& l = work.value;
    switch (RValue_Kind(l)) {
    case KIND_NUMBER:
    case KIND_BOOL: l.val += asReal; break;
    // Nothing is lost in the narrowing: for an int32 left operand the callers pass an int or the
    // result of Real_ToInt32.
    case KIND_INT32: l.v32 = Wrap32(Op::Add, l.v32, static_cast<int32_t>(asInteger)); break;
    case KIND_INT64: l.v64 = Wrap64(Op::Add, l.v64, asInteger); break;
    case KIND_STRING: VM_RuntimeError("unable to add a number to string"); break;
    default: break;
    }
    return work.Result();
}

}  // namespace

void RValue_TypeError(const char* op, const RValue* lhs, const RValue* rhs)
{
    // Two builders, because both texts must exist at once for the single report below.
    CTextBuilder left;
    CTextBuilder right;
    left.AppendValue(lhs);
    right.AppendValue(rhs);
    VM_RuntimeError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, left.Text(),
                    static_cast<int>(RValue_Kind(*lhs)), right.Text(), static_cast<int>(RValue_Kind(*rhs)));
}

RValue& RValue::operator+=(const RValue& rhs)
{
    Compound(Op::Add, *this, rhs);
    return *this;
}
RValue& RValue::operator-=(const RValue& rhs)
{
    Compound(Op::Sub, *this, rhs);
    return *this;
}
RValue& RValue::operator*=(const RValue& rhs)
{
    Compound(Op::Mul, *this, rhs);
    return *this;
}
RValue& RValue::operator/=(const RValue& rhs)
{
    Compound(Op::Div, *this, rhs);
    return *this;
}

RValue operator+(const RValue& lhs, const RValue& rhs) { return Binary(Op::Add, lhs, rhs); }
RValue operator-(const RValue& lhs, const RValue& rhs) { return Binary(Op::Sub, lhs, rhs); }
RValue operator*(const RValue& lhs, const RValue& rhs) { return Binary(Op::Mul, lhs, rhs); }
RValue operator/(const RValue& lhs, const RValue& rhs) { return Binary(Op::Div, lhs, rhs); }

RValue operator+(const RValue& lhs, int n) { return AddTyped(lhs, n, n); }
RValue operator+(const RValue& lhs, double x)
{
    // An integer left operand adds x truncated toward zero.
    int64_t truncated = RValue_Kind(lhs) == KIND_INT32 ? Real_ToInt32(x) : Real_ToInt64(x);
    // Both forms of x go along: an int32 5 plus 2.7 gives 7, the number 5 plus 2.7 gives 7.7.
    return AddTyped(lhs, truncated, x);
}
// n travels as a number value, but subtraction converts it back for an integer left operand, so
// the integer kind survives.
RValue operator-(const RValue& lhs, int n) { return Binary(Op::Sub, lhs, RValue_MakeReal(n)); }
RValue operator-(const RValue& lhs, double x) { return Binary(Op::Sub, lhs, RValue_MakeReal(x)); }
// Here the number form of n does change the kind: an int32 7 times 2 gives the number 14, while an
// int32 value on the right would keep int32.
RValue operator*(const RValue& lhs, int n) { return Binary(Op::Mul, lhs, RValue_MakeReal(n)); }
RValue operator*(const RValue& lhs, double x) { return Binary(Op::Mul, lhs, RValue_MakeReal(x)); }
RValue operator/(const RValue& lhs, double x) { return Binary(Op::Div, lhs, RValue_MakeReal(x)); }

// Every int is exact as a double, so passing n on as one loses nothing.
RValue operator+(int n, const RValue& rhs) { return NumberLeft(Op::Add, n, rhs); }
RValue operator-(int n, const RValue& rhs) { return NumberLeft(Op::Sub, n, rhs); }
RValue operator*(int n, const RValue& rhs) { return NumberLeft(Op::Mul, n, rhs); }
RValue operator/(double x, const RValue& rhs) { return NumberLeft(Op::Div, x, rhs); }
