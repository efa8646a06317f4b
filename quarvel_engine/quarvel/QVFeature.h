#ifndef QUARVEL_QVFEATURE_H
#define QUARVEL_QVFEATURE_H

#include <string>

namespace quarvel {

// A named value owned by an engine object; its kinds give the text form.
class QVFeature {
 public:
  QVFeature();
  virtual ~QVFeature();
  virtual std::string HumanReadable() = 0;

  void SetName(std::string str_name);
  std::string GetName();

 private:
  std::string m_strName;
};

}  // namespace quarvel

#endif
