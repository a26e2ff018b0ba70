// UniqueFunction<R(Args...)>: a move-only, type-erased callable.
//
// Work handed between threads often owns move-only state (a responder that
// must answer exactly once, a file descriptor), which std::function cannot
// hold because it requires copyable targets. C++20 has no
// std::move_only_function, so this is the small subset the program needs.
//
//   UniqueTask task = [responder = std::move(r)]() mutable { ... };
//   executor.spawn(std::move(task));
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace ravo {

template <typename Signature>
class UniqueFunction;

template <typename R, typename... Args>
class UniqueFunction<R(Args...)> {
 public:
  UniqueFunction() = default;
  UniqueFunction(std::nullptr_t) {}

  template <typename F>
    requires(!std::is_same_v<std::decay_t<F>, UniqueFunction> &&
             std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
  UniqueFunction(F&& f)  // NOLINT(bugprone-forwarding-reference-overload): see the requires-clause
      : impl_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(f))) {}

  UniqueFunction(UniqueFunction&&) noexcept = default;
  UniqueFunction& operator=(UniqueFunction&&) noexcept = default;
  UniqueFunction(const UniqueFunction&) = delete;
  UniqueFunction& operator=(const UniqueFunction&) = delete;

  explicit operator bool() const { return impl_ != nullptr; }

  // Calling an empty UniqueFunction is a programming error.
  R operator()(Args... args) { return impl_->call(std::forward<Args>(args)...); }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual R call(Args... args) = 0;
  };
  template <typename F>
  struct Model final : Concept {
    explicit Model(F&& f) : fn(std::move(f)) {}
    explicit Model(const F& f) : fn(f) {}
    R call(Args... args) override { return fn(std::forward<Args>(args)...); }
    F fn;
  };
  std::unique_ptr<Concept> impl_;
};

// A unit of work with no arguments and no result: what the executor and the
// main loop run.
using UniqueTask = UniqueFunction<void()>;

}  // namespace ravo
