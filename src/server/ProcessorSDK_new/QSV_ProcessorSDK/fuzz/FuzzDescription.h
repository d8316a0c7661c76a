// The protocol description the processor fuzz entries run on: the test
// processor's header ("PackLen" counts the whole packet) and answer layouts
// with every plain field kind and value type, length-prefixed strings
// included, so the decoder meets prefixes that lie about their length; shared
// blocks (one of them nested in itself) and signal description blocks whose
// length field may lie.
#pragma once

#include "FuzzSupport.h"
#include "PS_Coder.h"

namespace psdk::fuzz {

inline const char kDescription[] = R"(<PROCESSORCOMMANDINFO>
  <HEAD>
    <Send len="16"><param type="uint16" default="43605">Magic</param><param type="uint16" default="0">Cmd</param>
      <param type="int32" default="0">SessionID</param><param type="uint32" default="0">PackLen</param>
      <param type="uint16" default="0">MsgFlag</param><param type="uint16" default="0">status</param></Send>
    <Recv len="16"><param type="uint16">Magic</param><param type="uint16" format="0x%04x">Cmd</param>
      <param type="int32">SessionID</param><param type="uint32">PackLen</param>
      <param type="uint16">MsgFlag</param><param type="uint16">status</param></Recv>
  </HEAD>
  <CONFIG>
    <SwitchMsg><MsgType value="1">MsgFlag</MsgType></SwitchMsg>
    <ReturnStatus><Success>0</Success></ReturnStatus>
    <Tag type="uint8">0x1A</Tag>
  </CONFIG>
  <USERDATA>
    <Pos><param type="uint16">X</param><List len="free" type="uint8"><param type="uint8">Y</param></List></Pos>
    <Nest><UserDataSturct type="Pos"/><UserDataSturct type="Nest"/></Nest>
  </USERDATA>
  <COMMAND>
    <GETVERSION><Send Cmd="1"/><Recv><param type="uint16">Major</param><param type="uint16">Minor</param>
      <param type="string" len="8">Name</param></Recv></GETVERSION>
    <ECHO><Send Cmd="4"><param type="string" len="free" lentype="uint16" codepage="UTF8">Text</param></Send>
      <Recv><param type="string" len="free" lentype="uint16" codepage="UTF8">Text</param></Recv></ECHO>
    <FIELDS><Send Cmd="6"/><Recv>
      <param type="int8" save_to_encode="1">A</param><param type="uint64" order="host">B</param>
      <param type="float" format="%.3f">C</param><param type="UUID">D</param>
      <param type="string" len="free">E</param><param type="string" len="free" lentype="uint8" strType="UTF16">F</param>
      <param type="uint8" UIOption="0=Off;1=On" OptionText="1" rename="G_IDX">G</param>
      <param type="int32" calc="value*3+1" calctype="int32">H</param>
      <Recv><param type="int16" order="host">I</param></Recv>
      <param type="string" len="sendhost" strType="utf16">J</param></Recv></FIELDS>
    <BLOCKS><Send Cmd="7"/><Recv><paramConfig type="uint8">Tag</paramConfig><UserDataSturct type="Pos"/>
      <UserDataSturct type="Nest"/></Recv></BLOCKS>
    <SIGNAL><Send Cmd="8"/><Recv><param type="uint8">T</param>
      <OutFileSignal signal_type="T" type="DVP" lensize="2" lenorder="host"/>
      <OutFileSignal signal_type="T" type="DVP"/></Recv></SIGNAL>
  </COMMAND>
  <MESSAGE><Signal><Recv Cmd="0x20"><param type="uint16">Input</param><param type="uint8">Present</param></Recv></Signal></MESSAGE>
</PROCESSORCOMMANDINFO>)";

// The description loaded once per fuzz program.
inline const psdk::CCoder &Coder()
{
    static const psdk::CCoder coder = [] {
        psdk::CCoder c;
        fuzzsupport::Check(c.LoadText(kDescription), "description loads");
        return c;
    }();
    return coder;
}

} // namespace psdk::fuzz
