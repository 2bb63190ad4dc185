/*
 * Builds heap objects and plain values for tests. The object makers go through make, which draws
 * each id from a counter, so two lists with the same contents still differ in id.
 */
#pragma once
// Small makers for the vm tests: a heap whose objects get distinct, readable ids.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vm/heap.h"
#include "vm/object.h"

namespace bh::vm::testing {

class TestHeap {
 public:
  ObjectId next_id() {
    // TEST, four digits, a dash and eight digits take 17 characters and the terminating null the
    // 18th; the first id is TEST0000-00000001.
    char text[18];
    std::snprintf(text, sizeof text, "TEST%04u-%08u", 0u, ++m_counter);
    return ObjectId::from_text(text);
  }

  template <typename T, typename... Args>
  T* make(Args&&... args) {
    auto made = heap.make<T>(next_id(), std::forward<Args>(args)...);
    EXPECT_TRUE(made.ok());
    return made.value();
  }

  Value string(std::string text) { return Value::from_object(make<OwnedStringObject>(std::move(text))); }
  Value list(std::vector<Value> items = {}) { return Value::from_object(make<ListObject>(std::move(items))); }
  Value map(std::initializer_list<std::pair<Value, Value>> entries = {}) {
    auto* object = make<MapObject>();
    for (auto& [key, value] : entries) EXPECT_TRUE(object->map.put(key, value).ok());
    return Value::from_object(object);
  }
  Value set(std::initializer_list<Value> keys = {}) {
    auto* object = make<SetObject>();
    for (Value key : keys) EXPECT_TRUE(object->set.put(key).ok());
    return Value::from_object(object);
  }

  // Public so that a test can make an object with an id of its own choosing, past the counter, as
  // when two objects must share one.
  Heap heap{ObjectFamily::collected};

 private:
  unsigned m_counter = 0;
};

inline Value num(float number) { return Value::from_number(number); }
inline Value text(std::string_view interned) { return Value::from_const_string(interned); }

}  // namespace bh::vm::testing
