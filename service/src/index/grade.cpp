#include "index/grade.h"

#include <array>

namespace hazeboard::service {
namespace {

constexpr std::array<Grade, 6> kGrades{{
    {50, "优", "#00E400", false, "空气清新，尽可放心到户外活动。"},
    {100, "良", "#FFFF00", false, "空气尚可；对污染格外敏感的人宜少做长时间的剧烈户外运动。"},
    {150, "轻度污染", "#FF7E00", false, "孩子、老人和心肺病患者应少做长时间或高强度的户外锻炼。"},
    {200, "中度污染", "#FF0000", true,
     "敏感人群不要在户外久留，其他人也应减少户外运动，出门可戴口罩。"},
    {300, "重度污染", "#99004C", true,
     "尽量待在室内并关好门窗；敏感人群停止户外活动，其他人避免户外运动。"},
    {500, "严重污染", "#7E0023", true,
     "所有人都应留在室内；非出门不可时戴上防护口罩，室内可开空气净化器。"},
}};

}  // namespace

const Grade& GradeOf(int aqi) {
  for (const Grade& grade : kGrades) {
    if (aqi <= grade.upTo) return grade;
  }
  return kGrades.back();
}

std::span<const Grade> Grades() { return kGrades; }

}  // namespace hazeboard::service
