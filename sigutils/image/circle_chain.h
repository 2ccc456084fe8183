// Wide circles of a stroke overlap almost wholly. Where a pixel comes out the same however many
// circles ink it (ink on a 1-bit image), only every few of them need be inked in full (the
// anchors), and those between only in the rows where they may stick out of their neighbours.
#ifndef VTPAD_SIGUTILS_IMAGE_CIRCLE_CHAIN_H
#define VTPAD_SIGUTILS_IMAGE_CIRCLE_CHAIN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "circle_fill.h"

// Where a chain inks: aliased circles, the pixels whose centres lie within them.
class CChainTarget {
 public:
  virtual ~CChainTarget() = default;
  virtual int64_t ChainWidth() const noexcept = 0;
  virtual int64_t ChainHeight() const noexcept = 0;
  virtual void InkWhole(const imaging::painted_circle& circle) noexcept = 0;
  // Rows first..last of the circle, within the target.
  virtual void InkRows(const imaging::painted_circle& circle, int64_t first, int64_t last) noexcept = 0;
  // The pixel under the centre, which the circle inks however small it is.
  virtual void InkCentre(const imaging::painted_circle& circle) noexcept = 0;
};

class CCircleChain {
 public:
  explicit CCircleChain(CChainTarget& target) noexcept : m_target(target) {}

  // The next circle: inked at once, or kept waiting for the next anchor.
  void Add(const imaging::painted_circle& circle) noexcept;
  // Inks the circles waiting; the chain goes on from the last of them.
  void End() noexcept;
  // Drops the circles waiting and the anchor: everything is ink.
  void Forget() noexcept;

 private:
  bool Chains(const imaging::painted_circle& circle) const noexcept;
  void InkBetween(std::size_t first, std::size_t last, const imaging::painted_circle& before,
                  const imaging::painted_circle& after) noexcept;
  void InkBeyond(const imaging::painted_circle& circle, const imaging::painted_circle& before,
                 const imaging::painted_circle& after) noexcept;

  CChainTarget& m_target;
  // The latest circle inked in full, and the circles after it that wait for the next one.
  imaging::painted_circle m_anchor;
  bool m_bAnchor = false;
  std::vector<imaging::painted_circle> m_between;
};

#endif
