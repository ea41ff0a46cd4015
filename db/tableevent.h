#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace db {

template <typename Signature>
class TableEvent;

// A callable that arms an event of the signature (not another event, which
// is copied as a whole, nor nullptr, which disarms).
template <typename F, typename Event, typename Handler>
concept ArmsTableEvent =
    !std::same_as<std::remove_cvref_t<F>, Event> &&
    !std::same_as<std::remove_cvref_t<F>, std::nullptr_t> && std::constructible_from<Handler, F>;

// One handler of a table event. Arming an event that already has a handler
// throws std::logic_error: the suite's rules arm their events at start-up,
// and a second rule on one event would otherwise silently take the first
// one's place. Assigning nullptr (or an empty handler) disarms it; copying
// a whole set of events (to set them aside and put them back) copies the
// handlers as they are.
template <typename R, typename... Args>
class TableEvent<R(Args...)> {
  public:
    using Handler = std::function<R(Args...)>;

    constexpr explicit TableEvent(const char* name) : m_name(name) {}

    template <ArmsTableEvent<TableEvent, Handler> F>
    TableEvent& operator=(F&& handler) {
        Handler armed(std::forward<F>(handler));
        if (armed && m_handler) {
            throw std::logic_error(std::string("table event ") + m_name +
                                   " already has a handler: disarm it before arming another");
        }
        m_handler = std::move(armed);
        return *this;
    }
    TableEvent& operator=(std::nullptr_t) {
        m_handler = nullptr;
        return *this;
    }

    explicit operator bool() const { return static_cast<bool>(m_handler); }
    R operator()(Args... args) const { return m_handler(std::forward<Args>(args)...); }

  private:
    const char* m_name;
    Handler m_handler;
};

}  // namespace db
