#pragma once

namespace ZEVO::Score {

// Combines the weighted values of the two components of a composed score.
class AbstractCompositionOperator
{
public:
    virtual float Apply(float a, float b) = 0;
    virtual ~AbstractCompositionOperator() = default;
};

// Operator numbers as stored in "ComposedScores.txt": 0 sum, 1 difference, 2 product, 3 quotient.
template <int Operator>
class CompositionOperator;

template <>
class CompositionOperator<0> final : public AbstractCompositionOperator
{
public:
    float Apply(float a, float b) override { return a + b; }
};

template <>
class CompositionOperator<1> final : public AbstractCompositionOperator
{
public:
    float Apply(float a, float b) override { return a - b; }
};

template <>
class CompositionOperator<2> final : public AbstractCompositionOperator
{
public:
    float Apply(float a, float b) override { return a * b; }
};

// No check of b: a zero divisor yields infinity or not-a-number, which the report carries.
template <>
class CompositionOperator<3> final : public AbstractCompositionOperator
{
public:
    float Apply(float a, float b) override { return a / b; }
};

} // namespace ZEVO::Score
